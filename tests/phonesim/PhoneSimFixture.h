// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "PhoneSim.h"
#include "SimClient.h"

namespace telefilo::sim::test {

// 2005-03-15 13:45:01 UTC, the time every file of the test phone carries.
inline std::chrono::system_clock::time_point FixedTime() {
  using namespace std::chrono;
  return sys_days{year{2005} / 3 / 15} + hours{13} + minutes{45} + seconds{1};
}

// A phone whose memory holds:
//   /a.jpg (1234 bytes)  /Tom & Jerry's.mp3 (10 bytes)  /empty.bin (0 bytes)
//   /Pictures/holiday.gif (3000 bytes)  /Pictures/Old/  /Sounds/ring.mid (5 bytes)
// and a client with the port open.
class PhoneSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memory.AddFile("a.jpg", Pattern(1234), FixedTime());
    memory.AddFile("Tom & Jerry's.mp3", Pattern(10), FixedTime());
    memory.AddFile("empty.bin", {}, FixedTime());
    memory.AddFile("Pictures/holiday.gif", Pattern(3000), FixedTime());
    memory.AddFile("Sounds/ring.mid", Pattern(5), FixedTime());
    std::filesystem::create_directories(memory.Path() / "Pictures/Old");
    for (const char* folder : {"Pictures/Old", "Pictures", "Sounds"}) {
      std::filesystem::last_write_time(memory.Path() / folder,
                                       std::chrono::file_clock::from_sys(FixedTime()));
    }
    PhoneSimOptions options;
    options.record = true;
    options.root = memory.Path();
    phone = std::make_unique<PhoneSim>(options);
    client = std::make_unique<SimClient>(phone->SlavePath());
  }

  // AT+MODE=22, then CONNECT; the phone is then at its root.
  void Connect() {
    ASSERT_EQ(client->Command("AT+MODE=22"), std::vector<std::string>{"OK"});
    const Bytes answer = client->Exchange(ConnectRequest());
    ASSERT_FALSE(answer.empty());
    ASSERT_EQ(answer[0], 0xA0);
  }

  // Runs a GET to its end with GET-continue packets; returns every answer.
  std::vector<Bytes> GetAll(const Bytes& request, std::size_t maxAnswers = 1000) {
    std::vector<Bytes> answers{client->Exchange(request)};
    while (answers.size() < maxAnswers && !answers.back().empty() && answers.back()[0] == 0x90) {
      answers.push_back(client->Exchange({0x83, 0x00, 0x03}));
    }
    return answers;
  }

  static Bytes Joined(const std::vector<Bytes>& answers) {
    Bytes data;
    for (const auto& answer : answers) {
      const Bytes part = BodyData(answer);
      data.insert(data.end(), part.begin(), part.end());
    }
    return data;
  }

  TempFolder memory;
  std::unique_ptr<PhoneSim> phone;
  std::unique_ptr<SimClient> client;
};

inline std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace telefilo::sim::test
