/*
 * Program entry: hands the arguments to omrivi::app::run and returns its status.
 */
#include "app/modes/entry.hpp"

int main(int argc, char** argv) {
    return omrivi::app::run(argc, argv);
}
