/*
 * Program entry of quilmard; the result of quilmard_main becomes the exit status.
 */
#include "dirclean/run.h"

int main(int argc, char** argv) {
  return dirclean::quilmard_main(argc, argv);
}
