// tw-snd's commands on sound files: "info" describes a file as the library
// opens it, "decode" writes its decoded PCM to a WAV file, "fx" runs it
// through one effect.
#pragma once

int twSndInfo(int argc, char** argv);
int twSndDecode(int argc, char** argv);
// tw-snd fx TYPE [NAME=VALUE ...] IN.wav OUT.wav: 32-bit float output.
int twSndFx(int argc, char** argv);
