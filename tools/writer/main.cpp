/*
 * Passes the arguments after the program name to Writer::run and returns its result.
 */
#include "writer/Command.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return Writer::run(arguments, std::cout, std::cerr);
}
