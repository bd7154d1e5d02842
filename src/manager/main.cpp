/*
 * Passes the arguments after the program name to runManager, whose result becomes the exit code.
 */
#include "manager/window/Entry.h"

int main(int argc, char** argv)
{
    return kavro::manager::ui::runManager({ argv + 1, argv + argc });
}
