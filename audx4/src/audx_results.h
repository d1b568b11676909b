// Names and messages of the library's results.
#pragma once

namespace AUDX {

// The result's name ("AUDX_ERR_FILE_NOTFOUND") and its message (ending in
// one blank), or null for a number without a name.
const char* ResultName(int result);
const char* ResultMessage(int result);

}  // namespace AUDX
