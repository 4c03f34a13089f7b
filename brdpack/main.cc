#include "brdpack/run_brdpack.h"

int main(int argc, char** argv) {
  return runBrdpack(argc, argv);
}
