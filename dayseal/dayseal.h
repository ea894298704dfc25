/* SPDX-License-Identifier: MIT */
/* Dayseal: appends one 40-byte closing record to the day file "YYMMDD.txt"
 * of the given date in the calling process's current working directory.
 *
 * The function is exported under its C++ decorated name, DAYSEAL_SYMBOL for
 * the platform this is compiled for. A host that loads the library at run
 * time binds that name as a dayseal_fn, from C or C++; a C++ host may also
 * call the declaration below and link the library. It returns nothing and
 * reports nothing: it never throws, leaves errno as it found it, and writes
 * nothing for a date with no day-file name (year below 0, month or day
 * outside 0 to 99). A closing record does not end the file: later records
 * for the same date are appended after it.
 *
 * year, month, day: name the day file (only the year is taken modulo 100).
 * time_1904: seconds since 1904-01-01 00:00:00, stored as milliseconds since
 *   1970-01-01 00:00:00, truncated toward zero.
 * value1 to value5: stored unchanged.
 */
#ifndef DAYSEAL_H_
#define DAYSEAL_H_

#include <stdint.h>

#if defined(_WIN32)
/* Microsoft's decoration, __cdecl, on x64 and x86 alike. */
#define DAYSEAL_SYMBOL "?Dayseal@@YAXHHHNHHHHH@Z"
#else
/* The Itanium C++ ABI's, as g++ and clang++ decorate it. */
#define DAYSEAL_SYMBOL "_Z7Daysealiiidiiiii"
#endif

typedef void (*dayseal_fn)(int32_t year, int32_t month, int32_t day,
                           double time_1904, int32_t value1, int32_t value2,
                           int32_t value3, int32_t value4, int32_t value5);

#ifdef __cplusplus

#if !defined(_WIN32)
#define DAYSEAL_API __attribute__((visibility("default")))
#define DAYSEAL_LINK_NAME
#elif defined(_MSC_VER) || defined(DAYSEAL_BUILDING)
/* Microsoft-ABI compilers decorate the declaration as the DLL exports it;
 * the DLL's own build names it as its module-definition file expects. */
#define DAYSEAL_API
#define DAYSEAL_LINK_NAME
#else
/* g++ (MinGW) would ask for its own decoration: bind the DLL's export by
 * its assembler name instead (quoted: it starts with '?'), so the import
 * library resolves it. */
#define DAYSEAL_API
#define DAYSEAL_LINK_NAME __asm__("\"" DAYSEAL_SYMBOL "\"")
#endif

DAYSEAL_API void Dayseal(int32_t year, int32_t month, int32_t day,
                         double time_1904, int32_t value1, int32_t value2,
                         int32_t value3, int32_t value4,
                         int32_t value5) DAYSEAL_LINK_NAME;

#endif /* __cplusplus */

#endif /* DAYSEAL_H_ */
