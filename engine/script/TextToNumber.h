#pragma once

#include <cstdint>
#include <string>

// The C library's decimal conversions in the "C" locale (whatever locale the process runs in),
// with a defined result for every text: leading white space and a sign, then digits; 0 when there
// are none.

// atoi: values beyond the int range saturate.
int32_t TextToInt(const std::string& s);

// atof narrowed to float: overflow gives infinity and underflow 0, as atof's HUGE_VAL and 0 do.
float TextToFloat(const std::string& s);
