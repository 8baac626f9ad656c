// send, receive and peek: a node's message ring in MWORK\WHOSON.DAT.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/argument_checks.h"
#include "cli/command_registry.h"
#include "cli/data_session.h"
#include "cli/diagnostics.h"
#include "cli/json_output.h"
#include "cli/text_output.h"
#include "datafiles/catalogue.h"
#include "datafiles/node_record.h"
#include "datafiles/node_ring.h"
#include "sysio/retry_policy.h"
#include "sysio/standard_output.h"

namespace cli {
namespace {

using datafiles::whosonFile;

struct RingOptions {
  int node = 0;
  std::string text;  // as the ring stores it
  int waitSeconds = 0;
};

// WHOSON.DAT open, and the node one of its records; otherwise said why.
int openNode(int node) {
  if (!requireFile(datafiles::FileKind::whoson)) return exitUnusable;
  datafiles::openWhosonFile(whosonFile);
  return recordInFile(whosonFile, node, "node") ? exitSuccess : exitRefused;
}

// Whether the node record in the handle's buffer has its ring indices in
// range; says so when not. The ring operations read a damaged ring as empty,
// which must not pass for "nothing unread".
bool ringIntact(int node) {
  if (datafiles::ringUnreadBytes(whosonFile.record)) return true;
  report("node %d: the ring's indices in %s are damaged", node, shown(whosonFile).c_str());
  return false;
}

void printBytes(const GlobalOptions& options, int node, const std::string& bytes) {
  if (options.json)
    printJson({{"node", node}, {"text", jsonText(bytes)}});
  else
    printText(bytes);
}

// Standard input whole, as the bytes come.
std::string standardInput() {
  std::string text;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, stdin)) > 0;) text.append(block, n);
  return text;
}

int send(const GlobalOptions& options, const RingOptions& ring) {
  std::string text = ring.text;
  if (text == "-") {
    const std::optional<std::string> read =
        storedText("standard input", standardInput(), options.raw);
    if (!read) return exitUsage;
    text = *read;
  }
  // A string ends at its first NUL; what follows would be lost unsaid.
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
    report("the text holds a NUL byte at byte %zu, which a ring cannot carry", nul);
    return exitUsage;
  }
  if (text.size() >= datafiles::NodeRecord::ringSlots) {
    report("a ring holds at most %zu bytes; the text has %zu", datafiles::NodeRecord::ringSlots - 1,
           text.size());
    return exitUsage;
  }
  if (const int status = openNode(ring.node); status != exitSuccess) return status;
  const auto node = static_cast<std::int16_t>(ring.node);
  switch (datafiles::nodeRingPutString(whosonFile, node, text.c_str())) {
    case datafiles::RingPut::Stored:
      return exitSuccess;
    case datafiles::RingPut::Full: {
      // The buffer holds the record as the refused put read it.
      report("node %d: the ring is full: room for %zu bytes, the text has %zu", ring.node,
             datafiles::ringFreeRoom(whosonFile.record), text.size());
      return exitRefused;
    }
    case datafiles::RingPut::Damaged:
      report("node %d: the ring's indices in %s are damaged; nothing was put", ring.node,
             shown(whosonFile).c_str());
      return exitRefused;
    case datafiles::RingPut::NoNode:
      report("node %d is no longer in %s", ring.node, shown(whosonFile).c_str());
      return exitRefused;
    case datafiles::RingPut::NotOpen:
    case datafiles::RingPut::Failed:
      break;
  }
  report("node %d: the text could not be put into %s", ring.node, shown(whosonFile).c_str());
  return exitUnusable;
}

int receive(const GlobalOptions& options, const RingOptions& ring) {
  if (const int status = openNode(ring.node); status != exitSuccess) return status;
  const auto node = static_cast<std::int16_t>(ring.node);
  constexpr int pollMs = 100;
  for (int waited = 0; datafiles::nodeRingHasData(whosonFile, node) == 0; waited += pollMs) {
    // The buffer holds the record as nodeRingHasData read it.
    if (!ringIntact(ring.node)) return exitRefused;
    if (waited >= ring.waitSeconds * 1000) {
      if (ring.waitSeconds == 0) break;  // nothing unread: nothing to say
      report("node %d: nothing arrived within %d seconds", ring.node, ring.waitSeconds);
      return exitRefused;
    }
    sysio::sleepMilliseconds(pollMs);
  }
  // The record stays locked while the text goes out: 1023 bytes at most, so
  // a pipe or a log takes them at once, and no other reader of the node can
  // take part of a text in between.
  int outputError = 0;
  const datafiles::RingTake take =
      datafiles::nodeRingTakeAll(whosonFile, node, [&](std::string_view bytes) {
        printBytes(options, ring.node, std::string(bytes));
        outputError = sysio::flushStandardOutput();
        return outputError == 0;
      });
  switch (take) {
    case datafiles::RingTake::Taken:
      return exitSuccess;
    case datafiles::RingTake::Empty:
      if (options.json) printBytes(options, ring.node, "");
      return exitSuccess;
    case datafiles::RingTake::Kept:
      // Standard output is no file of the host's to spell: named as it is.
      report("node %d: the text stays in the ring (%s)", ring.node,
             sysio::errorText({sysio::Operation::Write, "standard output", outputError}).c_str());
      return exitUnusable;
    case datafiles::RingTake::Damaged:
      ringIntact(ring.node);
      return exitRefused;
    case datafiles::RingTake::NoNode:
      report("node %d is no longer in %s", ring.node, shown(whosonFile).c_str());
      return exitRefused;
    case datafiles::RingTake::NotOpen:
    case datafiles::RingTake::Failed:
      break;
  }
  report("node %d: the ring could not be taken from %s", ring.node, shown(whosonFile).c_str());
  return exitUnusable;
}

int peek(const GlobalOptions& options, const RingOptions& ring) {
  if (const int status = openNode(ring.node); status != exitSuccess) return status;
  if (datafiles::readRecord(whosonFile, ring.node) != datafiles::RecordStatus::Done) {
    report("node %d could not be read from %s", ring.node, shown(whosonFile).c_str());
    return exitUnusable;
  }
  if (!ringIntact(ring.node)) return exitRefused;
  const std::string bytes = *datafiles::ringUnreadBytes(whosonFile.record);
  if (!bytes.empty() || options.json) printBytes(options, ring.node, bytes);
  return exitSuccess;
}

CLI::Option* addNodeArgument(CLI::App* command, RingOptions& ring) {
  return command->add_option("NODE", ring.node, "Node number (record of MWORK\\WHOSON.DAT)")
      ->required()
      ->check(within(1, 32767));
}

}  // namespace

void addRingCommands(CLI::App& app, CommandRegistry& registry) {
  GlobalOptions& options = registry.options();
  auto ring = std::make_shared<RingOptions>();

  CLI::App* sendCommand = app.add_subcommand("send", "Put TEXT into the node's ring, all or none");
  addNodeArgument(sendCommand, *ring);
  registry.textArgument(sendCommand, "TEXT", ring->text,
                        "The text to put, stored in code page 437 (at most 1023 bytes, less "
                        "what is unread); - reads it from standard input",
                        TextKind::Text);
  registry.file(sendCommand, [&options, ring] { return send(options, *ring); });

  CLI::App* receiveCommand =
      app.add_subcommand("receive", "Take every unread byte of the node's ring and print it");
  addNodeArgument(receiveCommand, *ring);
  receiveCommand
      ->add_option("--wait", ring->waitSeconds,
                   "When the ring is empty, wait up to SECONDS for something to arrive")
      ->type_name("SECONDS")
      ->check(within(0, 3600));
  registry.file(receiveCommand, [&options, ring] { return receive(options, *ring); });

  CLI::App* peekCommand =
      app.add_subcommand("peek", "Print the unread bytes of the node's ring without taking them");
  addNodeArgument(peekCommand, *ring);
  registry.file(peekCommand, readingOnly([&options, ring] { return peek(options, *ring); }));
}

}  // namespace cli
