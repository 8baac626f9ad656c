// The host-independent part of replacement.h: the order of its steps, the
// same on every host, and replaceWhole on top of them. The steps themselves
// are the host's (replacement_steps.h).

#include "sysio/replacement.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "sysio/internal/replacement_steps.h"
#include "sysio/internal/text_mode.h"
#include "sysio/path_map.h"

namespace sysio {
namespace {

using namespace replacement_steps;

OpenResult notOpened(const Replacement& out, Operation operation, int reason) {
  OpenResult result;
  result.error = {operation, out.dosTarget, reason};
  result.status = openStatusOf(reason);
  return result;
}

// error: what went wrong while writing, if anything. Each later step is
// taken only while none failed, and the first that fails names the error.
Error commitInPlace(Stream* s, Error error) {
  if (!error) error = {Operation::Write, error.path, cutToWrittenLength(s)};
  if (!error) error = {Operation::Sync, error.path, syncToDisk(s)};
  const Error closed = closeStream(s);
  if (!error) error = {closed.operation, error.path, closed.reason};
  return error;
}

// Whether the regular file at dosTarget holds exactly bytes. Read in chunks
// of the page the bulletin fits in; any failure to read says no, so that
// the replacement goes ahead and reports it in its own terms.
bool holdsExactly(const char* dosTarget, std::string_view bytes) {
  Stream* in = openStream(dosTarget, "rb", Share::DenyNone).stream;
  if (in == nullptr) return false;
  bool same = length(in) == static_cast<std::int64_t>(bytes.size());
  char chunk[8192];
  for (std::size_t at = 0; same && at < bytes.size();) {
    const std::size_t want = std::min(sizeof chunk, bytes.size() - at);
    same = read(in, chunk, want) == want && bytes.compare(at, want, chunk, want) == 0;
    at += want;
  }
  closeStream(in);
  return same;
}

// The bytes a write in mode puts in the file.
std::string storedForm(const char* mode, std::string_view bytes) {
  if (std::strchr(mode, 't') == nullptr) return std::string(bytes);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::string out(sentTextLength(in, bytes.size()), '\0');
  sendText(in, bytes.size(), reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

}  // namespace

OpenResult beginReplacement(const char* dosTarget, const char* mode, Replacement& out) {
  out = Replacement{};
  out.dosTarget = dosTarget;
  out.targetPath = hostPath(dosTarget);
  if (out.targetPath.empty() || namesDirectory(out.targetPath)) {
    OpenResult result = notOpened(out, Operation::Create, out.targetPath.empty() ? ENOENT : EISDIR);
    result.status = OpenStatus::NotFound;
    return result;
  }
  TargetFacts target;
  Operation step = Operation::Stat;
  if (const int e = inspectTarget(out, target, step)) {
    releaseTarget(out);
    return notOpened(out, step, e);
  }
  removeStaleTemporaries(out);

  const bool text = std::strchr(mode, 't') != nullptr;
  int error = target.keepsIdentityOnlyInPlace ? openInPlace(out, text) : createTemporary(out, text);
  if (error != 0 && target.exists && !out.inPlace && directoryRefusesNewFiles(error))
    error = openInPlace(out, text);
  if (error != 0) {
    releaseTarget(out);
    return notOpened(out, Operation::Create, error);
  }
  OpenResult result;
  result.stream = out.stream;
  result.status = OpenStatus::Opened;
  return result;
}

Error commitReplacement(Replacement& pending) {
  Stream* s = pending.stream;
  if (s == nullptr) return {Operation::Write, pending.dosTarget, EINVAL};
  pending.stream = nullptr;
  const int written = failed(s) ? streamError(s, Operation::Write).reason : 0;
  const Error error{Operation::Write, pending.dosTarget, written};
  const Error result =
      pending.inPlace ? commitInPlace(s, error) : commitTemporary(pending, s, error);
  releaseTarget(pending);
  return result;
}

void abandonReplacement(Replacement& pending) {
  if (!pending.tempPath.empty()) discardTemporary(pending);
  if (pending.stream != nullptr) closeStream(pending.stream);
  pending.stream = nullptr;
  releaseTarget(pending);
}

WholeReplacement replaceWhole(const char* dosTarget, const char* mode, std::string_view bytes) {
  WholeReplacement result;
  Replacement pending;
  const OpenResult begun = beginReplacement(dosTarget, mode, pending);
  if (begun.stream == nullptr) {
    result.error = begun.error;
    return result;
  }
  result.opened = true;
  // The count is in the caller's bytes: "new\n" in text mode counts 4, though 5 are stored.
  if (write(pending.stream, bytes.data(), bytes.size()) != bytes.size()) {
    // Read before the abandon, which closes the stream.
    result.error = streamError(pending.stream, Operation::Write);
    result.error.path = pending.dosTarget;  // not the temporary's name
    abandonReplacement(pending);
    return result;
  }
  result.error = commitReplacement(pending);
  return result;
}

KeptOrReplaced replaceWholeIfChanged(const char* dosTarget, const char* mode,
                                     std::string_view bytes) {
  KeptOrReplaced result;
  // Looked at as beginReplacement looks, so that a target it refuses (a
  // planted symlink, a FIFO) is never read, and is refused by it below.
  Replacement probe;
  probe.dosTarget = dosTarget;
  probe.targetPath = hostPath(dosTarget);
  TargetFacts target;
  Operation step = Operation::Stat;
  if (!probe.targetPath.empty() && !namesDirectory(probe.targetPath)) {
    result.unchanged = inspectTarget(probe, target, step) == 0 && target.exists &&
                       holdsExactly(dosTarget, storedForm(mode, bytes));
    // What a killed run left goes all the same.
    if (result.unchanged) removeStaleTemporaries(probe);
    releaseTarget(probe);
  }
  if (result.unchanged) {
    result.replaced.opened = true;
    return result;
  }
  result.replaced = replaceWhole(dosTarget, mode, bytes);
  return result;
}

void abandonAllReplacements() { removePendingTemporariesNow(); }

}  // namespace sysio
