// The sum tool's three operations, apart from its engine so that the span finder can name them.
#pragma once

enum class SumOperation { Add, Subtract, Xor };
