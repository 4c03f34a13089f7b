#include "dorpost/run_dorpost.h"

int main(int argc, char** argv) {
  return runDorpost(argc, argv);
}
