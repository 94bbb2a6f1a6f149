/* The smallest start there is: a C program that does nothing. */
int main(void) { return 0; }
