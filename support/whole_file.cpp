#include "support/whole_file.h"

#include "support/platform/platform.h"

bool ReplaceFileWith(const std::string& FileName, std::string_view Bytes) {
  const std::string temp = FileName + ".tmp";
  int error = 0;
  auto file =
      platform::OpenFile(temp, platform::Access::Create, platform::Share::DenyWrite, &error);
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
  ok = ok && file->Flush();
  file.reset();
  ok = ok && platform::RenameReplace(temp, FileName);
  if (!ok) platform::DeleteFile(temp);
  return ok;
}
