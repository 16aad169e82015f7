// SPDX-License-Identifier: GPL-3.0-or-later
// telefilo-bench-transfer: how fast a download and an upload run through the
// program's own transfer code against the simulated phone on a
// pseudo-terminal, next to what the pseudo-terminal itself can carry, and on
// a slow line next to what that line allows. Prints one line per figure, the
// ratios last.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>

#include "Pacing.h"
#include "PhoneSim.h"
#include "PingPong.h"
#include "Session.h"
#include "Transfers.h"

using namespace telefilo;

namespace {

// Nobody to show anything to: questions are answered Yes, messages printed.
class BenchUser : public TransferUser {
 public:
  // Messages go to stderr, so stdout holds only the figure lines.
  void ShowLinkMessage(const QString& text) override {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
  }
  void ProcessMessages() override {}
  void ShowCommandMessage(const QString& text) override { ShowLinkMessage(text); }
  // Every question is answered yes and every existing file is replaced, so no run waits on a
  // person.
  bool AskQuestion(TransferQuestion, const QString&) override { return true; }
  ReplaceAnswer AskReplace(const QString&, bool, const QString&) override {
    return ReplaceAnswer::Replace;
  }
  void BatchStarted(const QString&, int, qint64) override {}
  void BatchCounted(int, qint64) override {}
  void FileStarted(const QString&, const QString&, qint64) override {}
  void FileProgress(qint64, qint64, qint64) override {}
  void FileFinished(FileOutcome, qint64) override {}
  void BatchFinished(const TransferOutcome&) override {}
  void Disconnected() override {}
  void RemoteRowDeleted(int) override {}
  void RemoteListRefreshed(const QList<RemoteRow>&) override {}
};

// Gives deterministic bytes, so a transfer can be checked byte for byte. The i >> 11 term shifts
// the pattern every 2048 bytes: i = 0 gives 0, while i = 2048 gives (268288 + 1) & 0xFF = 1.
QByteArray Content(qint64 size) {
  QByteArray bytes(size, '\0');
  for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + (i >> 11)) & 0xFF);
  return bytes;
}

bool WriteAll(const QString& path, const QByteArray& data) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// An unreadable file gives an empty array, which never equals non-empty content.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A phone on a pseudo-terminal with the program connected to it.
struct Bench {
  QTemporaryDir phoneRoot;
  QTemporaryDir local;
  std::unique_ptr<sim::PhoneSim> sim;
  BenchUser user;
  // `user` is declared before `link`, so it already exists when the link is built with it.
  Link link{user};

  bool Start(uint16_t phonePacket) {
    sim::PhoneSimOptions options;
    // Recording is needed, because Download and Upload count the packets the phone received.
    options.record = true;
    options.root = phoneRoot.path().toStdString();
    options.maxPacket = phonePacket;
    sim = std::make_unique<sim::PhoneSim>(options);
    link.state.ListingLines.emplace();
    link.port.SetPortNum(QString::fromStdString(sim->SlavePath()));
    link.port.PortOpen();
    // True only when the OBEX connect outcome is Connected; the port is opened even if it then
    // fails.
    return ObexConnect(link) == ConnectOutcome::Connected;
  }

  // Runs before the members are destroyed, so the disconnect still reaches a live simulated phone.
  ~Bench() {
    if (link.state.IsConnected) ObexDisconnect(link);
    link.port.PortClose();
  }
};

// One timed transfer: `ok` holds only when the transfer succeeded and the bytes arrived unchanged.
struct Run {
  double seconds = 0;
  bool ok = false;
  std::size_t requests = 0;   // OBEX packets the phone received
  std::size_t wireBytes = 0;  // bytes of every request and answer
};

Run Download(Bench& bench, qint64 size) {
  const QByteArray data = Content(size);
  WriteAll(bench.phoneRoot.filePath("big.bin"), data);
  // Removes the local copy first, so a file left by an earlier run cannot pass the comparison.
  QFile::remove(bench.local.filePath("big.bin"));
  // Clearing the received packets and noting the sent total limits both counts to this transfer.
  bench.sim->ClearReceived();
  const std::uint64_t sentBefore = bench.sim->SentBytes();
  const auto start = std::chrono::steady_clock::now();
  const TransferOutcome outcome = DownloadFiles(
      bench.link, bench.user, {{"big.bin", QString::number(size), 0}}, bench.local.path());
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = outcome.AllSucceeded() && ReadAll(bench.local.filePath("big.bin")) == data;
  const auto packets = bench.sim->ReceivedPackets();
  run.requests = packets.size();
  for (const auto& packet : packets) run.wireBytes += packet.size();
  // Wire bytes are the requests recorded plus the growth of the phone's sent total during the run.
  run.wireBytes += bench.sim->SentBytes() - sentBefore;
  return run;
}

Run Upload(Bench& bench, qint64 size) {
  const QByteArray data = Content(size);
  WriteAll(bench.local.filePath("up.bin"), data);
  // Removes the phone's copy first, so only this upload can satisfy the check.
  QFile::remove(bench.phoneRoot.filePath("up.bin"));
  bench.sim->ClearReceived();
  const std::uint64_t sentBefore = bench.sim->SentBytes();
  const auto start = std::chrono::steady_clock::now();
  const TransferOutcome outcome = UploadFiles(
      bench.link, bench.user, {{"up.bin", QString::number(size), 0}}, bench.local.path());
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = outcome.AllSucceeded() && ReadAll(bench.phoneRoot.filePath("up.bin")) == data;
  const auto packets = bench.sim->ReceivedPackets();
  run.requests = packets.size();
  for (const auto& packet : packets) run.wireBytes += packet.size();
  run.wireBytes += bench.sim->SentBytes() - sentBefore;
  return run;
}

// What a line of `baud` with `latency` per answer allows for a run: every
// byte of it at ten bits, and the latency once per request.
double IdealMBps(const Run& run, qint64 size, int baud, double latencySeconds) {
  // Each wire byte costs ten bits of line time, plus one latency per request. For example, 140000
  // wire bytes at 115200 baud take 12.15 s, and 20 requests add 0.1 s; 131072 bytes over 12.25 s
  // is about 0.0107 MB/s.
  const double seconds =
      static_cast<double>(run.wireBytes) * 10.0 / baud + run.requests * latencySeconds;
  return size / seconds / 1e6;
}

// Decimal units: 1e6 bytes per MB and 1e3 per kB.
double MBps(const Run& run, qint64 size) { return size / run.seconds / 1e6; }
double KBps(const Run& run, qint64 size) { return size / run.seconds / 1e3; }

void Line(const char* text, double figure, const char* unit, bool ok = true) {
  // A failed run still prints its figure, marked with a note; the flush makes each line show up at
  // once.
  std::printf("%-58s %10.3f %s%s\n", text, figure, unit, ok ? "" : "  (FAILED: data differ)");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qint64 fastSize = 16 << 20;
  qint64 slowSize = 128 << 10;
  int repeat = 3;
  const QStringList args = app.arguments();
  // Options are read as flag/value pairs from index 1; a flag without a following value is not
  // read.
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    // The value is in KiB, so 64 becomes 64 << 10 = 65536 bytes.
    if (args[i] == "--fast-kib") fastSize = args[i + 1].toLongLong() << 10;
    if (args[i] == "--slow-kib") slowSize = args[i + 1].toLongLong() << 10;
    if (args[i] == "--repeat") repeat = std::max(1, args[i + 1].toInt());
  }
  if (args.contains("--help")) {
    std::printf(
        "Usage: telefilo-bench-transfer [--fast-kib N] [--slow-kib N] [--repeat N]\n"
        "The fast figures are the best of N runs (3), as other work on the machine\n"
        "only ever slows a run down.\n");
    return 0;
  }
  constexpr int kBaud = 115200;
  constexpr double kLatency = 0.005;

  // The pseudo-terminal's own limit, shaped as each transfer uses it.
  double pingDownload = 0;
  double pingUpload = 0;
  for (int i = 0; i < repeat; ++i) {
    // The ping-pong sizes copy each transfer's shape: 8192-byte phone answers for the download and
    // 2048-byte requests for the upload. The best of `repeat` runs is kept.
    pingDownload = std::max(pingDownload, bench::PingPongMBps(3, 8192, fastSize));
    pingUpload = std::max(pingUpload, bench::PingPongMBps(2048, 3, fastSize));
  }
  Line("raw ping-pong, 3-byte request, 8192-byte answer", pingDownload, "MB/s");
  Line("raw ping-pong, 2048-byte request, 3-byte answer", pingUpload, "MB/s");

  Bench fast;
  if (!fast.Start(8192)) {
    std::fprintf(stderr, "could not connect to the simulated phone\n");
    return 1;
  }
  Run download = Download(fast, fastSize);
  // A repeat replaces the kept run when it is faster or when it failed.
  for (int i = 1; i < repeat; ++i) {
    const Run again = Download(fast, fastSize);
    if (!again.ok || again.seconds < download.seconds) download = again;
  }
  Line(qPrintable(QStringLiteral("download %1 KiB, 8192-byte phone packets").arg(fastSize >> 10)),
       MBps(download, fastSize), "MB/s", download.ok);
  Run upload = Upload(fast, fastSize);
  for (int i = 1; i < repeat; ++i) {
    const Run again = Upload(fast, fastSize);
    if (!again.ok || again.seconds < upload.seconds) upload = again;
  }
  Line(qPrintable(QStringLiteral("upload %1 KiB, 2048-byte packets").arg(fastSize >> 10)),
       MBps(upload, fastSize), "MB/s", upload.ok);

  // A second phone gets the slow pace, so the fast runs above are not paced.
  Bench slow;
  if (!slow.Start(8192)) {
    std::fprintf(stderr, "could not connect to the simulated phone\n");
    return 1;
  }
  // The 0.005 s latency becomes 5000 µs per answer.
  slow.sim->SetLinkPace(kBaud, std::chrono::microseconds(static_cast<int>(kLatency * 1e6)));
  const Run slowDownload = Download(slow, slowSize);
  const double slowDownloadIdeal = IdealMBps(slowDownload, slowSize, kBaud, kLatency);
  Line(qPrintable(
           QStringLiteral("download %1 KiB at 115200 baud, 5 ms a packet").arg(slowSize >> 10)),
       KBps(slowDownload, slowSize), "kB/s", slowDownload.ok);
  // The ideal is in MB/s, so times 1000 gives kB/s, to sit next to the measured figure.
  Line("  ideal for that line", slowDownloadIdeal * 1000, "kB/s");
  const Run slowUpload = Upload(slow, slowSize);
  const double slowUploadIdeal = IdealMBps(slowUpload, slowSize, kBaud, kLatency);
  Line(
      qPrintable(QStringLiteral("upload %1 KiB at 115200 baud, 5 ms a packet").arg(slowSize >> 10)),
      KBps(slowUpload, slowSize), "kB/s", slowUpload.ok);
  Line("  ideal for that line", slowUploadIdeal * 1000, "kB/s");

  // Both sides of each ratio are in MB/s; the targets are only printed, not checked.
  Line("ratio download / ping-pong 8192 (target >= 0.3)", MBps(download, fastSize) / pingDownload,
       "");
  Line("ratio upload / ping-pong 2048 (target >= 0.3)", MBps(upload, fastSize) / pingUpload, "");
  Line("ratio slow download / ideal (target >= 0.9)",
       MBps(slowDownload, slowSize) / slowDownloadIdeal, "");
  Line("ratio slow upload / ideal (target >= 0.9)", MBps(slowUpload, slowSize) / slowUploadIdeal,
       "");
  // The exit status depends only on the four transfers arriving intact, not on the ratios.
  return download.ok && upload.ok && slowDownload.ok && slowUpload.ok ? 0 : 1;
}
