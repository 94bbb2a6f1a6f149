// Entry point; the terminal platform is wired in here.
#include <cstdio>

int main() {
  std::fputs("vornapp: the terminal platform is not built yet\n", stderr);
  return 1;
}
