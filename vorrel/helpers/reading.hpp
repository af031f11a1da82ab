// helpers::Reading<T>: a value together with the first error met while getting it.
//
// Unlike Result, which holds a value OR an error, a Reading always holds a value: what
// could be got, with the parts that could not left at their zero values or, where the
// producer documents it, filled from elsewhere. For reads that are useful even when part
// of them fails (a status record of many attribute files, an estimate that does not
// depend on the file whose read failed). The caller decides whether the error matters.
#pragma once

#include "vorrel/helpers/errors.hpp"

namespace helpers {

template <typename T>
struct Reading {
  T Value{};
  Error Err;  // none when everything could be read
};

}  // namespace helpers
