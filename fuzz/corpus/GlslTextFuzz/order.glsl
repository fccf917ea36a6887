#fragmentprogram
B
#vertexprogram
A