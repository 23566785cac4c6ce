// Entry of the setup program; the modes live in the setup library.
int main() { return 0; }
