// Written for this project's compile check (make apple-check); not Apple's header. On a Mac, libc++
// reaches the C library's per-locale functions through <xlocale.h>; the check compiles against this
// machine's C library, which has some of them in <locale.h>, <ctype.h> and <wchar.h> and lacks the rest.
// Declared here with Darwin's signatures, only those libc++'s headers call.
#pragma once

#include <ctype.h>
#include <locale.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

// This C library defines these two as macros that dereference the locale; Darwin's are functions, and
// libc++ passes them a null locale for "C".
#undef isdigit_l
#undef isxdigit_l

#ifdef __cplusplus
extern "C" {
#endif
int snprintf_l(char*, size_t, locale_t, const char*, ...);
int asprintf_l(char**, locale_t, const char*, ...);
int sscanf_l(const char*, locale_t, const char*, ...);
int ___mb_cur_max_l(locale_t);
#define MB_CUR_MAX_L(locale) (___mb_cur_max_l(locale))
wint_t btowc_l(int, locale_t);
int wctob_l(wint_t, locale_t);
size_t wcsnrtombs_l(char*, const wchar_t**, size_t, size_t, mbstate_t*, locale_t);
size_t wcrtomb_l(char*, wchar_t, mbstate_t*, locale_t);
size_t mbsnrtowcs_l(wchar_t*, const char**, size_t, size_t, mbstate_t*, locale_t);
size_t mbrtowc_l(wchar_t*, const char*, size_t, mbstate_t*, locale_t);
int mbtowc_l(wchar_t*, const char*, size_t, locale_t);
size_t mbrlen_l(const char*, size_t, mbstate_t*, locale_t);
struct lconv* localeconv_l(locale_t);
size_t mbsrtowcs_l(wchar_t*, const char**, size_t, mbstate_t*, locale_t);
#ifdef __cplusplus
}
#endif
