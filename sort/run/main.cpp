/*
 * Passes the program's arguments on and returns the run's status.
 */
#include "sort/run/run.h"

int main(int argc, char** argv) {
  return sort::zarix_main(argc, argv);
}
