"""Support code of the end-to-end and packaging tests, one concern a module.

  * waiting: bounded waits (every wait polls a condition with a deadline; none sleeps for a
    fixed time to synchronise);
  * xserver, xwatch, xtext, xinput: a private Xvfb, the watcher of its top-level windows, the
    decoding of X text properties, and keyboard and pointer input through XTEST;
  * probe_log: what the widget_probe GTK module reports from inside a program;
  * sandbox (with scripts/namespace.sh), procs: the launcher in a private mount namespace, and
    what /proc tells of it and of the processes it starts;
  * home_tree, player_facts, session, main_window, file_dialog: the fixtures and page objects
    of the tests that drive the launcher's windows;
  * layout_table, artwork, cursors, gate, memcheck, tools, paths: expected layouts, the
    launcher's pictures, pointer shapes, the system gate's outcomes, valgrind, packaging tools.
"""
