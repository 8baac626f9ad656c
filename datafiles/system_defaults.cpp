#include "datafiles/system_defaults.h"

#include <cerrno>
#include <cstring>

#include "datafiles/bit_range.h"
#include "datafiles/catalogue.h"
#include "datafiles/fatal_error.h"
#include "datafiles/file_paths.h"
#include "datafiles/message_path.h"
#include "datafiles/node_dat_record.h"
#include "datafiles/shared_open.h"
#include "datafiles/sysdat1_record.h"
#include "datafiles/sysdat2_record.h"
#include "datafiles/text_field.h"

namespace datafiles {
namespace {

namespace S1 = Sysdat1Record;
namespace S2 = Sysdat2Record;
namespace ND = NodeDatRecord;

struct TextDefault {
  Field field;
  const char* text;
};
struct NumberDefault {
  Field field;  // 2 or 4 bytes
  std::uint32_t value;
};

constexpr char defaultDate[] = "01/01/90";

constexpr TextDefault sysdat1Texts[] = {
    {S1::bbsName, "Unnamed BBS"},
    {S1::sysopName, "Joe Sysop"},
    {S1::text183, "ZIP"},
    {S1::text187, ""},
    {S1::scanCommand, "SCAN.EXE %F /ALL /NOMEM"},
    {S1::archiverAdd(0), "PKZIP.EXE -a -ex %F"},
    {S1::archiverExtract(0), "PKUNZIP.EXE -o %F"},
    {S1::archiverAdd(1), "ARJ.EXE a %F"},
    {S1::archiverExtract(1), "ARJ.EXE e %F"},
    {S1::archiverAdd(2), "LHA.EXE a /m %F"},
    {S1::archiverExtract(2), "LHA.EXE e %F"},
    {S1::archiverAdd(3), "PAK.EXE a /c %F"},
    {S1::archiverExtract(3), "PAK.EXE e %F"},
    {S1::archiverAdd(4), "PAK.EXE a %F"},
    {S1::archiverExtract(4), "PAK.EXE e %F"},
    {S1::archiverAdd(5), "PKZIP.EXE -a -ex %F"},
    {S1::archiverExtract(5), "PKUNZIP.EXE -o %F"},
    {S1::archiverAdd(6), "RAR.EXE a %F"},
    {S1::archiverExtract(6), "RAR.EXE e %F"},
    {S1::date1418, defaultDate},
};

constexpr NumberDefault sysdat1Numbers[] = {
    {S1::nodeCounter, 0},  {S1::word(1429), 0},  {S1::word(1431), 0},  {S1::word(1433), 0},
    {S1::word(1435), 0},   {S1::word(1437), 60}, {S1::word(1439), 5},  {S1::word(1441), 60},
    {S1::word(1443), 100}, {S1::word(1445), 10}, {S1::word(1447), 60}, {S1::word(1449), 1},
    {S1::word(1451), 0},   {S1::word(1453), 0},  {S1::word(1455), 0},  {S1::long1457, 0},
};
constexpr unsigned sysdat1BitsSet[] = {0, 3, 4};

constexpr TextDefault nodeDatTexts[] = {
    {ND::modemInit, "ATS0=0Q0E0M0V1H0S2=43X1^M"},
    {ND::text81, "ARQ"},
    {ND::modemReset, "ATZ^M"},
    {ND::modemAnswer, "ATA^M"},
    {ND::modemHangUp, "ATH0^M"},
    {ND::modemOffHook, "ATH1^M"},
    {ND::date150, defaultDate},
};
constexpr NumberDefault nodeDatNumbers[] = {
    {ND::word(161), 1}, {ND::word(163), 5}, {ND::word(165), 1},  {ND::word(167), 0},
    {ND::word(169), 3}, {ND::word(171), 0}, {ND::long175, 2400},
};
constexpr unsigned nodeDatBitsSet[] = {5};

// joinPath refuses a node directory before nodeDirText could overflow: the
// longest it accepts ends in a backslash, leaves room for "SYSDAT2.DAT", and
// takes one more backslash and the NUL in nodeDirText.
static_assert((pathCapacity - 1) - (sizeof "SYSDAT2.DAT" - 1) + 2 <= S2::nodeDirText.width);

template <std::size_t N>
void storeTexts(std::uint8_t* record, const TextDefault (&texts)[N]) {
  for (const TextDefault& t : texts) setText(record, t.field, t.text);
}

template <std::size_t N>
void storeNumbers(std::uint8_t* record, const NumberDefault (&numbers)[N]) {
  for (const NumberDefault& n : numbers) {
    if (n.field.width == 2) {
      setU16(record, n.field, static_cast<std::uint16_t>(n.value));
    } else {
      setU32(record, n.field, n.value);
    }
  }
}

template <std::size_t N>
void setBits(std::uint8_t* record, Field flags, const unsigned (&bits)[N]) {
  for (unsigned bit : bits)
    record[flags.offset + bit / 8] =
        static_cast<std::uint8_t>(record[flags.offset + bit / 8] | (1u << (bit % 8)));
}

// Done before every write of the record, whatever those bits and bytes held.
void clearSysdat1Undefined(std::uint8_t* record) {
  clearBitRange(record + S1::sysdat1Flags.offset, S1::clearedFromBit,
                static_cast<unsigned>(S1::sysdat1Flags.width));
  zeroField(record, S1::sysdat1Tail);
}

// Writes the default record as record 1 of the file the opener names, unless
// another process gave the file its record since the existence test.
template <typename Fill>
std::int16_t writeDefaultRecord(RecordFile& file, void (*openFile)(RecordFile&), Fill fill) {
  openFile(file);
  if (file.open == 0) return -1;
  bool present = false;
  const RecordStatus status = updateRecord(file, 1, [&](std::uint8_t* record, bool there) {
    present = there;
    if (present) return false;
    fill(record);
    return true;
  });
  const std::int16_t closed = closeRecordFile(file);
  if (status != RecordStatus::Done) return -1;
  return present ? 1 : closed;
}

enum class Claim { NotTried, Made, Exists, Refused };

// Creates the file empty only if it does not exist now, and closes it again.
Claim claimFile(const char* path) {
  sysio::OpenResult why;
  Stream* stream = openShared(path, "w+bx", Share::DenyNone, &why);
  if (stream != nullptr) {
    sysio::closeStream(stream);
    return Claim::Made;
  }
  if (why.error.reason == EEXIST) return Claim::Exists;
  char shown[pathCapacity];
  copyBounded(shown, sizeof shown, path);
  upperCaseAscii(shown);
  fatalError("Unable to open: %s (%s)", shownPath(path, shown).c_str(),
             sysio::reasonText(why.error.reason));
  return Claim::Refused;
}

}  // namespace

void fillSysdat1Defaults(std::uint8_t* record) {
  std::memset(record, 0, S1::size);
  storeTexts(record, sysdat1Texts);
  storeNumbers(record, sysdat1Numbers);
  setBits(record, S1::sysdat1Flags, sysdat1BitsSet);
  clearSysdat1Undefined(record);
}

void fillSysdat2Defaults(std::uint8_t* record, const char* nodeDirectory) {
  std::memset(record, 0, S2::size);
  // Room for the backslash and the NUL; a longer directory (which joinPath
  // never lets through) is cut rather than written past the field.
  const std::size_t room = S2::nodeDirText.width - 2;
  std::size_t n = std::strlen(nodeDirectory);
  if (n > room) n = room;
  std::memcpy(record + S2::nodeDirText.offset, nodeDirectory, n);
  record[S2::nodeDirText.offset + n] = '\\';
  zeroField(record, S2::sysdat2Tail);
}

void fillNodeDatDefaults(std::uint8_t* record, std::uint16_t nodeNumber) {
  std::memset(record, 0, ND::size);
  storeTexts(record, nodeDatTexts);
  setU16(record, ND::nodeNumber, nodeNumber);
  storeNumbers(record, nodeDatNumbers);
  setBits(record, ND::nodeDatFlags, nodeDatBitsSet);
  clearBitRange(record + ND::nodeDatFlags.offset, ND::clearedFromBit,
                static_cast<unsigned>(ND::nodeDatFlags.width));
  zeroField(record, ND::nodeDatTail);
}

std::int16_t createSysdat1File(RecordFile& file) {
  char path[pathBufferSize];
  if (joinPath(path, systemDir, "SYSDAT1.DAT")[0] == '\0') return -1;
  if (fileExists(path) == 1) return 1;
  return writeDefaultRecord(file, openSysdat1File, fillSysdat1Defaults);
}

std::int16_t createSysdat2File(RecordFile& file) {
  char path[pathBufferSize];
  if (joinPath(path, nodeDir, "SYSDAT2.DAT")[0] == '\0') return -1;
  if (fileExists(path) == 1) return 1;
  return writeDefaultRecord(file, openSysdat2File,
                            [](std::uint8_t* record) { fillSysdat2Defaults(record, nodeDir); });
}

std::int16_t createNodeFile(RecordFile& file) {
  char path[pathBufferSize];
  if (joinPath(path, nodeDir, "NODE.DAT")[0] == '\0') return -1;
  if (fileExists(path) == 1) return 1;

  openSysdat1File(sysdat1File);
  if (sysdat1File.open == 0) return -1;
  Claim claim = Claim::NotTried;
  std::uint16_t number = 0;
  const RecordStatus counted =
      updateRecord(sysdat1File, 1, [&](std::uint8_t* record, bool present) {
        // Under the counter's lock, so that a number is used only by the
        // process that made the file. A repeated pass must not try again.
        if (claim == Claim::NotTried) claim = claimFile(path);
        if (claim != Claim::Made) return false;
        if (!present) fillSysdat1Defaults(record);
        number = static_cast<std::uint16_t>(getU16(record, S1::nodeCounter) + 1);
        setU16(record, S1::nodeCounter, number);
        clearSysdat1Undefined(record);
        return true;
      });
  closeRecordFile(sysdat1File);
  if (claim == Claim::Exists) return 1;
  if (claim != Claim::Made || counted != RecordStatus::Done) return -1;

  openNodeFile(file);
  if (file.open == 0) return -1;
  fillNodeDatDefaults(file.record, number);
  const RecordStatus written = writeRecord(file, 1);
  const std::int16_t closed = closeRecordFile(file);
  return written == RecordStatus::Done ? closed : -1;
}

}  // namespace datafiles
