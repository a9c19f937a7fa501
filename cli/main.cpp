#include "driver.h"

int main(int argc, char** argv) { return rifftree_main(argc, argv); }
