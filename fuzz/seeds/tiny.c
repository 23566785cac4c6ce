/* The smallest useful Windows program: a seed for the PE fuzz target. */
int main(void) {
    return 0;
}
