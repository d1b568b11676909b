// tw-snd's commands on sound files: "info" describes a file as the library
// opens it, "decode" writes its decoded PCM to a WAV file.
#pragma once

int twSndInfo(int argc, char** argv);
int twSndDecode(int argc, char** argv);
