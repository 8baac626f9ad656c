#pragma once
// Lets the compiler check a printf-style format against its arguments:
// TARVELIN_PRINTF_FORMAT(f, a) after a declaration whose parameter f is the
// format and whose arguments start at parameter a (counted from 1). Compilers
// without the check get nothing. MinGW's printf family follows the C standard
// only with its own ANSI stdio, so its format kind is named there.

#if defined(__MINGW32__)
#define TARVELIN_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#elif defined(__GNUC__) || defined(__clang__)
#define TARVELIN_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define TARVELIN_PRINTF_FORMAT(f, a)
#endif
