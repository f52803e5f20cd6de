/*
 * PavikII: the band-touch indicator.
 *
 * For every position i of a series of 32-bit floats, PavikII works out the
 * value that the next entry, i + 1, would have to take to land exactly on the
 * upper or the lower Bollinger band formed over `period` entries: the
 * period - 1 latest entries up to and including i (the known window) and that
 * next entry itself. The band is the mean of those entries plus or minus
 * `deviations` population standard deviations.
 *
 * The function is plain C, keeps no state, allocates nothing and may be called
 * from any number of threads at once on their own arrays.
 */
#ifndef PAVIKII_H
#define PAVIKII_H

#include <stdint.h>

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(PAVIKII_BUILDING)
#define PAVIKII_API
#else
#define PAVIKII_API __declspec(dllimport)
#endif
#if defined(__i386__) || defined(_M_IX86)
/* The host calls with the caller-cleans convention on 32-bit Windows. */
#define PAVIKII_CALL __cdecl
#else
#define PAVIKII_CALL
#endif
#else
#if defined(PAVIKII_BUILDING) && (defined(__GNUC__) || defined(__clang__))
#define PAVIKII_API __attribute__((visibility("default")))
#else
#define PAVIKII_API
#endif
#define PAVIKII_CALL
#endif

/*
 * The no-value marker: the 32-bit float with bit pattern 0x7F7FC99E
 * (3.3999999521443642e38, the float nearest to 3.4e38). Written where an
 * entry has no value: the warm-up entries and, in the touch-value modes,
 * positions where no touch value exists. out[i] == PAVIKII_NO_VALUE finds
 * it in C and C++ alike, and so does PAVIKII_IS_NO_VALUE(out[i]) (below),
 * which compares the bits.
 *
 * In C the constant is the float's exact decimal value, cast to float: a C
 * compiler may evaluate floating constants in a wider format (FLT_EVAL_METHOD
 * 2, the x87 unit of 32-bit x86), where the shorter decimal would be a
 * long double a little off the float and no stored marker would compare
 * equal to it. The exact digits are the float in every format, and the cast
 * drops any wider format the compiler keeps.
 *
 * PAVIKII_NO_VALUE is its name. The short name NO_VALUE is kept for the
 * programs that use it; a program with a NO_VALUE of its own defines
 * PAVIKII_NO_SHORT_NAMES before including this header, and only the
 * PAVIKII_ names are declared.
 */
#define PAVIKII_NO_VALUE_BITS 0x7F7FC99Eu
#if defined(__cplusplus)
/* A constant, not a macro, in C++: one name in the program's scope. inline
 * from C++17, constexpr from C++11, a const of each translation unit before;
 * MSVC reports its language in _MSVC_LANG. */
#if defined(_MSVC_LANG) && _MSVC_LANG > __cplusplus
#define PAVIKII_CPLUSPLUS _MSVC_LANG
#else
#define PAVIKII_CPLUSPLUS __cplusplus
#endif
#if PAVIKII_CPLUSPLUS >= 201703L
#define PAVIKII_CONSTANT inline constexpr
#elif PAVIKII_CPLUSPLUS >= 201103L
#define PAVIKII_CONSTANT constexpr
#else
#define PAVIKII_CONSTANT static const
#endif
PAVIKII_CONSTANT float PAVIKII_NO_VALUE = 3.3999999521443642e38f;
#ifndef PAVIKII_NO_SHORT_NAMES
PAVIKII_CONSTANT float NO_VALUE = PAVIKII_NO_VALUE;
#endif
#undef PAVIKII_CONSTANT
#undef PAVIKII_CPLUSPLUS
#else
#define PAVIKII_NO_VALUE ((float)3.39999995214436424907732413799364296704e38)
#ifndef PAVIKII_NO_SHORT_NAMES
#define NO_VALUE PAVIKII_NO_VALUE
#endif
#endif

/*
 * PAVIKII_IS_NO_VALUE(x): 1 when the float x is the marker, else 0. It
 * compares the bytes of x, converted to float, with those of
 * PAVIKII_NO_VALUE_BITS: no floating-point comparison for -Wfloat-equal to
 * flag, none that a wider evaluation format (the x87 unit) could touch, and
 * x, any float expression, is evaluated once. A NaN is never the marker,
 * nor is -PAVIKII_NO_VALUE. (Bytes, read as unsigned char as C and C++ both
 * allow, so that no header beyond <stdint.h> is needed.)
 */
#define PAVIKII_IS_NO_VALUE(x) pavikii_is_no_value(x)
#if defined(__cplusplus)
#define PAVIKII_INLINE inline
#define PAVIKII_BYTES(p) reinterpret_cast<const unsigned char*>(p)
#else
#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L
#define PAVIKII_INLINE static inline
#elif defined(__GNUC__)
#define PAVIKII_INLINE static __inline__ /* C89 has no inline */
#elif defined(_MSC_VER)
#define PAVIKII_INLINE static __inline
#else
#define PAVIKII_INLINE static
#endif
#define PAVIKII_BYTES(p) ((const unsigned char*)(p))
#endif
PAVIKII_INLINE int pavikii_is_no_value(float x) {
  const uint32_t marker = PAVIKII_NO_VALUE_BITS;
  const unsigned char* a = PAVIKII_BYTES(&x);
  const unsigned char* b = PAVIKII_BYTES(&marker);
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}
#undef PAVIKII_BYTES
#undef PAVIKII_INLINE

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Output modes. What out[i] receives at an evaluated position i, with
 * x = series[i], D the discriminant and r+ >= r- the roots (when a > 0).
 * A position is solvable when D >= 0.0 (a NaN D is not solvable).
 */
enum PavikIIMode {
  PAVIKII_UPPER_TOUCH_VALUE = 1,     /* r+, or the marker when not solvable */
  PAVIKII_LOWER_TOUCH_VALUE = 2,     /* r-, or the marker when not solvable */
  PAVIKII_UPPER_TOUCH_PERCENT = 3,   /* (r+ / x - 1) * 100, or the marker */
  PAVIKII_LOWER_TOUCH_PERCENT = 4,   /* (r- / x - 1) * 100, or the marker */
  PAVIKII_SOLVABLE_FLAG = 5,         /* 1.0 when solvable, else 0.0 */
  PAVIKII_DISCRIMINANT = 6,          /* D, whatever its sign */
  PAVIKII_QUADRATIC_COEFFICIENT = 7, /* a, the same at every position */
  PAVIKII_LINEAR_COEFFICIENT = 8,    /* b */
  PAVIKII_CONSTANT_COEFFICIENT = 9,  /* c */
  PAVIKII_WINDOW_SUM = 10,           /* S, the sum of the known window */
  PAVIKII_WINDOW_SUM_OF_SQUARES = 11 /* Q, the sum of its squares */
  /* 0 or less: as PAVIKII_LOWER_TOUCH_VALUE.
     12 or more: evaluated positions are left as the caller had them. */
};
/*
 * The classic Bollinger bands (the mean, the upper and lower band and %b;
 * modes middle, band-upper, band-lower and percent-b, numbered 101 to 104,
 * in pavik, Python and JavaScript) are not outputs of this call: here 101
 * to 104 are modes of 12 or more like any other, and receive the warm-up
 * markers and nothing else.
 */

/*
 * series      count input entries, index 0 the oldest; read only.
 * period      N, the band window counting the next entry (at least 2; the
 *             known window holds N - 1 entries). Below 2, every entry of out
 *             receives PAVIKII_NO_VALUE.
 * deviations  k, the band's distance from the mean in population standard
 *             deviations; -k gives what k gives.
 * mode        output selector, see PavikIIMode.
 * count       number of entries in series and in out.
 * out         count output entries; out[i] belongs to series[i]. The first
 *             N - 2 entries receive PAVIKII_NO_VALUE.
 *
 * Returns count when no position was evaluated (count <= N - 2, period < 2,
 * a null pointer), otherwise 0. With a null pointer nothing is read or
 * written. The two arrays must not overlap.
 */
PAVIKII_API int32_t PAVIKII_CALL PavikII(const float* series, int32_t period,
                                         float deviations, int32_t mode,
                                         int32_t count, float* out);

#ifdef __cplusplus
}
#endif

#endif /* PAVIKII_H */
