#include "support/whole_file.h"

#include "support/platform/platform.h"

namespace {

// Creates (or, unless New, empties) Name and writes Bytes into it; a file that
// cannot be written whole is removed. With New a file of that name that exists
// already (another run's, being written) is refused and left as it is.
bool WriteTemporary(const std::string& Name, std::string_view Bytes, bool New = false) {
  int error = 0;
  auto file = platform::OpenFile(Name, New ? platform::Access::CreateNew : platform::Access::Create,
                                 platform::Share::DenyWrite, &error);
  if (!file) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < Bytes.size()) {
    const int64_t put = file->Write(Bytes.data() + done, Bytes.size() - done);
    if (put <= 0)
      ok = false;
    else
      done += static_cast<size_t>(put);
  }
  ok = ok && file->Flush() && file->Sync();
  file.reset();
  if (!ok) platform::DeleteFile(Name);
  return ok;
}

}  // namespace

bool ReplaceFileWith(const std::string& FileName, std::string_view Bytes) {
  const std::string temp = FileName + ".tmp";
  if (!WriteTemporary(temp, Bytes)) return false;
  if (platform::RenameReplace(temp, FileName)) return true;
  platform::DeleteFile(temp);
  return false;
}

bool CreateFileWith(const std::string& FileName, std::string_view Bytes) {
  const std::string temp = FileName + ".tmp";
  if (!WriteTemporary(temp, Bytes, /*New=*/true)) return false;
  if (platform::RenameNoReplace(temp, FileName)) return true;
  platform::DeleteFile(temp);
  return false;
}
