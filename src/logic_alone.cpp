// The program that links the whole logic library without Qt Widgets (see CMakeLists.txt).
int main() { return 0; }
