// Entry point of SUPER Q.Z.5.
int main() { return 0; }
