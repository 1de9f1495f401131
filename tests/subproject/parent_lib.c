/* The parent's own library, whose type is the parent's to choose. */
int parent_lib_answer(void)
{
    return 42;
}
