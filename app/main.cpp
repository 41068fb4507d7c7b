/*
 * Prints a fixed notice to standard output and exits with status 0.
 */
#include <iostream>

int main() {
    std::cout << "orvel-eval: the evaluation is not assembled yet; nothing is evaluated." << std::endl;
    return 0;
}
