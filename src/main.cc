/*
 * Hands the arguments to quillmar::Main and exits with its status.
 */
#include "run/driver.h"

int main(int argc, char** argv) { return quillmar::Main(argc, argv); }
