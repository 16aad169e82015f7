// SPDX-License-Identifier: GPL-3.0-or-later
// phonesim: a simulated phone on a pseudo-terminal, for trying Telefilo
// without a phone. Prints the port's path, then serves until SIGINT/SIGTERM.

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "PhoneSim.h"

namespace {

namespace fs = std::filesystem;
using telefilo::sim::PhoneSim;
using telefilo::sim::PhoneSimOptions;
using telefilo::sim::ServerStyle;

constexpr const char* kUsage =
    "Usage: phonesim --root DIR [options]\n"
    "A simulated phone on a pseudo-terminal: answers AT commands, then serves\n"
    "OBEX folder browsing on DIR. Prints the port's path on the first line and\n"
    "runs until interrupted.\n"
    "\n"
    "  --root DIR        the folder that stands for the phone's memory\n"
    "  --link PATH       also make PATH a symbolic link to the port\n"
    "  --maker NAME      answer AT commands like this maker's modem: motorola\n"
    "                    (AT+MODE=22, the default), sonyericsson or ericsson\n"
    "                    (AT*EOBEX), siemens (AT^SQWE=3, leaves OBEX on +++),\n"
    "                    other (AT+CPROT=0)\n"
    "  --model TEXT      the line AT+GMM answers (default: the maker's own,\n"
    "                    +GMM: \"MODEL=V3\" for motorola)\n"
    "  --obex-mode       start in OBEX mode, like a phone whose session never ended\n"
    "  --standard        answer like a standard OBEX server, not like the phone\n"
    "  --max-packet N    the largest packet the phone takes and sends (32..65535)\n"
    "  --trickle MS      send one byte every MS milliseconds, like a slow line\n"
    "  --baud N          pace answers like a serial line of N baud (0: off)\n"
    "  --latency MS      with --baud: think MS milliseconds before each answer\n"
    "  --help            show this text\n";

// Accepts only when the whole text is a decimal number within [low, high]: with 32..65535, "8192"
// gives 8192, "8192k" fails because parsing stops before the 'k', and "20" fails as too small.
std::optional<long> Number(const char* text, long low, long high) {
  long value = 0;
  const char* end = text + std::strlen(text);
  const auto [ptr, error] = std::from_chars(text, end, value);
  if (error != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
  return value;
}

// Status 2 marks a usage error, apart from 1 for a failure while running.
int Fail(const std::string& message) {
  std::cerr << "phonesim: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  PhoneSimOptions options;
  std::optional<fs::path> link;
  long trickleMs = 0;
  long baud = 0;
  long latencyMs = 0;
  bool haveRoot = false;

  // An option that needs a value but is the last argument falls through to the final branch and is
  // rejected as incomplete; a repeated option keeps its last value.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--standard") {
      options.style = ServerStyle::Standard;
    } else if (arg == "--obex-mode") {
      options.startInObex = true;
    } else if (arg == "--maker" && hasValue) {
      const auto maker = telefilo::sim::MakerByName(argv[++i]);
      // An empty result from MakerByName means the name was not recognised.
      if (!maker) return Fail("--maker takes motorola, sonyericsson, ericsson, siemens or other");
      options.maker = *maker;
    } else if (arg == "--root" && hasValue) {
      options.root = argv[++i];
      haveRoot = true;
    } else if (arg == "--link" && hasValue) {
      link = fs::path(argv[++i]);
    } else if (arg == "--model" && hasValue) {
      options.modelLine = argv[++i];
    } else if (arg == "--max-packet" && hasValue) {
      const auto value = Number(argv[++i], 32, 65535);
      if (!value) return Fail("--max-packet takes a number from 32 to 65535");
      // The cast loses nothing because Number has already capped the value at 65535.
      options.maxPacket = static_cast<uint16_t>(*value);
    } else if (arg == "--trickle" && hasValue) {
      const auto value = Number(argv[++i], 0, 60000);
      if (!value) return Fail("--trickle takes milliseconds from 0 to 60000");
      trickleMs = *value;
    } else if (arg == "--baud" && hasValue) {
      const auto value = Number(argv[++i], 0, 100000000);
      if (!value) return Fail("--baud takes a number from 0 to 100000000");
      baud = *value;
    } else if (arg == "--latency" && hasValue) {
      const auto value = Number(argv[++i], 0, 60000);
      if (!value) return Fail("--latency takes milliseconds from 0 to 60000");
      latencyMs = *value;
    } else {
      return Fail("unknown or incomplete option " + arg);
    }
  }
  if (!haveRoot) return Fail("--root DIR is required");
  std::error_code error;
  // The error_code overload makes a missing or unreadable path answer false instead of throwing.
  if (!fs::is_directory(options.root, error)) return Fail(options.root.string() + " is no folder");

  // Block the stop signals before the worker thread starts, so that it
  // inherits the mask and the main thread alone takes them with sigwait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    // The worker thread starts in this constructor, which is why the signal mask has to be set
    // beforehand.
    PhoneSim phone(options);
    phone.SetTrickle(std::chrono::milliseconds(trickleMs));
    // The cast is lossless since baud is capped at 100000000, and the milliseconds convert to
    // microseconds without loss.
    phone.SetLinkPace(static_cast<int>(baud), std::chrono::milliseconds(latencyMs));
    if (link) {
      // Replace an old link of ours, never a real file.
      if (fs::is_symlink(fs::symlink_status(*link, error))) fs::remove(*link, error);
      fs::create_symlink(phone.SlavePath(), *link);
    }
    // std::endl flushes, so a script reading the first line gets the path at once.
    std::cout << phone.SlavePath() << std::endl;

    int signal = 0;
    // Because the signals are blocked, they never terminate the process; sigwait returns instead,
    // so the link is removed and the phone is destroyed when the try block ends.
    sigwait(&stopSignals, &signal);
    if (link) fs::remove(*link, error);
  } catch (const std::exception& e) {
    // This catches the std::system_error from the PhoneSim constructor and any filesystem error
    // from create_symlink.
    std::cerr << "phonesim: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
