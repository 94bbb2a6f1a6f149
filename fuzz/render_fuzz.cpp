// The renderer against the strict terminal model of
// tests/support/render_model.h, on random runs of displays in every set of
// options. A fault the model finds aborts the run; the input that did it
// joins the table the unit tests replay (tests/render_test.cpp).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/render_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault = vorn::render_model::runRender(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "render_fuzz: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
