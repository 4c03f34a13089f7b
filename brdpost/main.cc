#include "brdpost/run_brdpost.h"

int main(int argc, char** argv) {
  return runBrdpost(argc, argv);
}
