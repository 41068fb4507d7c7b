/*
 * Hands the command line to EvalProgram::main and exits with the status it returns.
 */
#include "app/program/EvalProgram.h"

int main(int argc, char** argv) {
    return EvalProgram::main(argc, argv);
}
