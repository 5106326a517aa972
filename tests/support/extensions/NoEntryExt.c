/* A shared library without the extension entry point. */
int tw_no_entry_here(void)
{
    return 0;
}
