#pragma once
// Message-type names shared by both processes; each value is its own name.
