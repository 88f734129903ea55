/*
 * Hands control to velmorant::program_entry and returns its result.
 */
#include "lib.hpp"

int main() { return velmorant::program_entry(); }
