#pragma once

// The entries of the mechMode parameter's list, by index.
enum MechanicalMode
{
    mechOff = 0,
    mechRobot = 1,
    mechRing = 2,
    mechComb = 3
};
