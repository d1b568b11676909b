// The library's own string helpers: every name copy, comparison and search of
// the library uses them. ASCII case rules only.
#pragma once

#include <cstddef>

char* AUDX_strcpy(char* dst, const char* src);
// Copies at most n bytes, stopping after the zero; no zero when n bytes were
// copied without meeting one, and no padding.
char* AUDX_strncpy(char* dst, const char* src, int n);
char* AUDX_strcat(char* dst, const char* src);
// Appends at most n bytes and a zero after them; n = 0 changes nothing.
char* AUDX_strncat(char* dst, const char* src, int n);
int AUDX_strlen(const char* s);
char* AUDX_strupr(char* s);
int AUDX_strcmp(const char* a, const char* b);
int AUDX_strncmp(const char* a, const char* b, int n);
int AUDX_stricmp(const char* a, const char* b);
int AUDX_strnicmp(const char* a, const char* b, int n);
// First occurrence of t in s, or null; an empty t yields s.
char* AUDX_strstr(const char* s, const char* t);
// A copy in memory from the library's pool; null when that fails.
char* AUDX_strdup(const char* s);
void* AUDX_memmove(void* dst, const void* src, unsigned int n);
// Skips tabs, spaces and line feeds (not carriage returns).
char* AUDX_eatwhite(char* s);
int AUDX_strlenW(const short* s);
short* AUDX_strncpyW(short* dst, const short* src, int n);
// Keeps the low byte of each unit, in place, up to the first unit whose low
// byte is 0; null is returned unchanged.
char* AUDX_wtoa(short* s);
int AUDX_strnicmpW(const short* a, const short* b, int n);
