// Process entry. Placeholder until the game main lands.
#include <cstdio>

int main() {
    std::puts("Marrow");
    return 0;
}
