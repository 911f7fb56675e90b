#pragma once

class Challenges;
class Economy;
class Shell;

// The shell's hooks into the economy's and the challenges' screens.
void wireShell(Shell& shell, Economy& economy, Challenges& challenges);
