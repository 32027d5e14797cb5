#include "cli/machining_time.h"

#include <fstream>
#include <iostream>

namespace vantorel {

void PrintMachiningTime(const std::string& program) {
    std::ifstream in(program);
    const std::string mark = "( Estimated machining time";
    std::string text;
    for (int k = 0; k < 40 && std::getline(in, text); ++k)
        if (text.rfind(mark, 0) == 0) {
            const std::size_t end = text.find(" )");
            std::cerr << text.substr(2, end - 2) << '\n';
        }
}

}  // namespace vantorel
