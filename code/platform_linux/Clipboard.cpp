// The empty clipboard of this platform.
#include "platform_linux/Clipboard.h"

int Clipboard::GetContents(unsigned short**, int) { return 0; }

int Clipboard::AddContents(const unsigned short*) { return 0; }
