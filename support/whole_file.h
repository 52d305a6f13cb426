// Writing a file as a whole: the bytes go to a temporary file beside the target,
// which replaces the target only once it is complete, so that a reader never sees
// half a file and a failed write leaves the old file as it was.
#pragma once

#include <string>
#include <string_view>

// Writes Bytes to FileName through FileName + ".tmp", renamed over the target
// once complete. On any failure the target is left as it was, the temporary file
// is removed and the result is false.
bool ReplaceFileWith(const std::string& FileName, std::string_view Bytes);

// Writes Bytes to FileName through FileName + ".tmp", moved to FileName once
// complete and only when no file of that name exists: an existing file is never
// replaced. The temporary file is created new: one that exists already (another
// run writing the same name) is left alone and the result is false. On any other
// failure (that name taken included) the temporary file is removed and the result
// is false.
bool CreateFileWith(const std::string& FileName, std::string_view Bytes);
