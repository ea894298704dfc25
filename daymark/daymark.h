/* SPDX-License-Identifier: MIT */
/* Daymark: appends one 35-byte mark record to the day file "YYMMDD.txt" of
 * the given date in the calling process's current working directory.
 *
 * The function is exported under its C++ decorated name, DAYMARK_SYMBOL for
 * the platform this is compiled for. A host that loads the library at run
 * time binds that name as a daymark_fn, from C or C++; a C++ host may also
 * call the declaration below and link the library. It returns nothing and
 * reports nothing: it never throws, leaves errno as it found it, and writes
 * nothing for a date with no day-file name (year below 0, month or day
 * outside 0 to 99).
 *
 * year, month, day: name the day file (only the year is taken modulo 100).
 * time_1904: seconds since 1904-01-01 00:00:00, stored as milliseconds since
 *   1970-01-01 00:00:00, truncated toward zero.
 * number, value1 to value4: stored unchanged.
 * flag_a, flag_b, flag_m, flag_t: a flag counts as set only when it is 1;
 *   exactly one set flag gives kind 'A', 'B', 'M' or 'T', anything else 'X'.
 */
#ifndef DAYMARK_H_
#define DAYMARK_H_

#include <stdint.h>

#if defined(_WIN32)
/* Microsoft's decoration, __cdecl, on x64 and x86 alike. */
#define DAYMARK_SYMBOL "?Daymark@@YAXHHHNHGGGGHHHH@Z"
#else
/* The Itanium C++ ABI's, as g++ and clang++ decorate it. */
#define DAYMARK_SYMBOL "_Z7Daymarkiiidittttiiii"
#endif

typedef void (*daymark_fn)(int32_t year, int32_t month, int32_t day,
                           double time_1904, int32_t number, uint16_t flag_a,
                           uint16_t flag_b, uint16_t flag_m, uint16_t flag_t,
                           int32_t value1, int32_t value2, int32_t value3,
                           int32_t value4);

#ifdef __cplusplus

#if !defined(_WIN32)
#define DAYMARK_API __attribute__((visibility("default")))
#define DAYMARK_LINK_NAME
#elif defined(_MSC_VER) || defined(DAYMARK_BUILDING)
/* Microsoft-ABI compilers decorate the declaration as the DLL exports it;
 * the DLL's own build names it as its module-definition file expects. */
#define DAYMARK_API
#define DAYMARK_LINK_NAME
#else
/* g++ (MinGW) would ask for its own decoration: bind the DLL's export by
 * its assembler name instead (quoted: it starts with '?'), so the import
 * library resolves it. */
#define DAYMARK_API
#define DAYMARK_LINK_NAME __asm__("\"" DAYMARK_SYMBOL "\"")
#endif

DAYMARK_API void Daymark(int32_t year, int32_t month, int32_t day,
                         double time_1904, int32_t number, uint16_t flag_a,
                         uint16_t flag_b, uint16_t flag_m, uint16_t flag_t,
                         int32_t value1, int32_t value2, int32_t value3,
                         int32_t value4) DAYMARK_LINK_NAME;

#endif /* __cplusplus */

#endif /* DAYMARK_H_ */
