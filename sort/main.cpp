/*
 * Hands the command line to zarix_main and returns its result.
 */
#include "sort/run.h"

int main(int argc, char** argv) {
  return sort::zarix_main(argc, argv);
}
