// Lets tests see that a drawing path sent no failing request.
#pragma once

// Number of protocol errors seen since the start (all threads).
unsigned long x_errors_seen();
